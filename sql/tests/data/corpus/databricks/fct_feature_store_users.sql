with events as (
    select * from __ref('stg_events__exploded')
),
orders as (
    select * from __ref('fct_orders_semi_anti')
),

event_features as (
    select
        user_id,
        count(*) as events_30d,
        count(distinct to_date(event_ts)) as active_days_30d,
        count_if(event_name = 'search') as searches_30d,
        max(event_ts) as last_event_ts
    from events
    where event_ts >= current_timestamp() - interval 30 days
    group by user_id
),

order_features as (
    select
        customer_id as user_id,
        count(*) as orders_365d,
        sum(total_amount) as spend_365d,
        max(order_ts) as last_order_ts
    from orders
    group by customer_id
)

select
    coalesce(e.user_id, o.user_id) as user_id,
    nvl(e.events_30d, 0) as events_30d,
    nvl(e.active_days_30d, 0) as active_days_30d,
    nvl(e.searches_30d, 0) as searches_30d,
    nvl(o.orders_365d, 0) as orders_365d,
    nvl(o.spend_365d, 0) as spend_365d,
    datediff(current_date(), to_date(greatest(e.last_event_ts, o.last_order_ts))) as days_since_last_seen,
    current_timestamp() as feature_ts
from event_features e
full outer join order_features o on o.user_id = e.user_id
