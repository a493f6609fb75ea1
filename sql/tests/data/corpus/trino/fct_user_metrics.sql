with events as (
    select * from __ref('stg_lake__events')
),

per_user as (
    select
        user_id,
        count(*) as events,
        count_if(event_name = 'purchase') as purchases,
        approx_distinct(session_id) as approx_sessions,
        approx_percentile(latency_ms, 0.95) as p95_latency_ms,
        approx_percentile(latency_ms, array[0.5, 0.9, 0.99]) as latency_percentiles,
        max_by(event_name, event_ts) as last_event,
        min_by(page, event_ts) as first_page,
        arbitrary(country) as country,
        map_agg(event_name, event_ts) as last_ts_by_event,
        histogram(device_type) as device_counts,
        array_agg(distinct page) as pages,
        bool_or(is_error) as saw_error
    from events
    where event_ts >= current_timestamp - interval '30' day
    group by user_id
)

select
    user_id,
    events,
    purchases,
    approx_sessions,
    p95_latency_ms,
    element_at(latency_percentiles, 2) as p90_latency_ms,
    last_event,
    first_page,
    country,
    map_keys(last_ts_by_event) as seen_events,
    element_at(last_ts_by_event, 'purchase') as last_purchase_ts,
    transform(pages, p -> lower(p)) as pages_lower,
    filter(pages, p -> p like '/checkout%') as checkout_pages,
    reduce(map_values(device_counts), 0, (s, x) -> s + x, s -> s) as device_total,
    contains(pages, '/pricing') as viewed_pricing,
    saw_error
from per_user
