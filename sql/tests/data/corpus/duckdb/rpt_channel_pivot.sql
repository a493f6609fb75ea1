with orders as (
    from __ref('fct_orders')
    select order_month, channel, revenue
)

select *
from orders
pivot (sum(revenue) for channel in ('web', 'app', 'retail', 'wholesale'))
order by order_month
