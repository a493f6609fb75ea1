with orders as (
    select * from __ref('stg_shop__orders')
),
fraud_flags as (
    select * from __ref('stg_risk__flags')
),
loyalty_members as (
    select * from __ref('stg_loyalty__members')
)

select
    o.order_id,
    o.customer_id,
    o.order_ts,
    o.total_amount,
    date_add(to_date(o.order_ts), 30) as return_deadline,
    add_months(to_date(o.order_ts), 12) as warranty_end,
    months_between(current_date(), to_date(o.order_ts)) as months_since_order,
    percentile_approx(o.total_amount, 0.5) over (partition by o.country) as country_median_total
from orders o
left semi join loyalty_members m on m.customer_id = o.customer_id
left anti join fraud_flags f on f.order_id = o.order_id and f.severity >= 3
where o.order_ts >= current_timestamp() - interval 365 days
