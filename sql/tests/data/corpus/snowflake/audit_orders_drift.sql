-- Compares today's orders table with the same table one day ago.
with current_rows as (
    select order_id, order_status, net_paid_amount
    from analytics.fct_orders
),
yesterday_rows as (
    select order_id, order_status, net_paid_amount
    from analytics.fct_orders at(offset => -60 * 60 * 24)
)

select
    coalesce(c.order_id, y.order_id) as order_id,
    y.order_status as previous_status,
    c.order_status as current_status,
    y.net_paid_amount as previous_amount,
    c.net_paid_amount as current_amount,
    case
        when y.order_id is null then 'inserted'
        when c.order_id is null then 'deleted'
        else 'updated'
    end as change_type
from current_rows c
full join yesterday_rows y using (order_id)
where not equal_null(c.order_status, y.order_status)
   or not equal_null(c.net_paid_amount, y.net_paid_amount)
