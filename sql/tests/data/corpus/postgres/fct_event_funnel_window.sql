with events as (
    select * from __ref('stg_app__events')
),

steps as (
    select
        user_id,
        event_name,
        occurred_at,
        lead(event_name) over w as next_event,
        lead(occurred_at) over w as next_occurred_at,
        lead(event_name, 2) over w as second_next_event,
        row_number() over w as event_index
    from events
    where occurred_at >= now() - interval '30 days'
    window w as (partition by user_id order by occurred_at, event_id)
)

select
    event_name as step_1,
    next_event as step_2,
    second_next_event as step_3,
    count(*) as sequences,
    count(distinct user_id) as users,
    percentile_cont(0.5) within group (order by next_occurred_at - occurred_at) as median_gap,
    avg(extract(epoch from next_occurred_at - occurred_at)) as avg_gap_seconds
from steps
where next_event is not null
group by 1, 2, 3
having count(*) > 100
order by sequences desc
limit 200
