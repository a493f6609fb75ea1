-- Order facts with a shared rounding rule kept next to the query.
with
    function round_to_cents(amount double) returns decimal(18, 2) return cast(round(amount, 2) as decimal(18, 2)),
    function is_weekend(d date) returns boolean return day_of_week(d) in (6, 7),
    orders as (
        select order_id, customer_id, ordered_at, amount
        from __ref('stg_orders')
        for timestamp as of timestamp '2024-06-30 00:00:00 UTC'
    )

select
    o.customer_id,
    count(*) filter (where is_weekend(date(o.ordered_at))) as weekend_orders,
    round_to_cents(sum(o.amount)) as revenue,
    listagg(cast(o.order_id as varchar), ',' on overflow truncate '...' with count)
        within group (order by o.ordered_at) as order_ids,
    json_object('first': min(o.ordered_at), 'last': max(o.ordered_at)) as span
from orders as o
group by o.customer_id
order by revenue desc
offset 0 rows fetch first 100 rows only
