with events as (
    select * from __ref('stg_events__exploded')
),

gaps as (
    select
        user_id,
        event_ts,
        event_name,
        case
            when unix_timestamp(event_ts) - unix_timestamp(lag(event_ts) over (partition by user_id order by event_ts)) > 1800 then 1
            when lag(event_ts) over (partition by user_id order by event_ts) is null then 1
            else 0
        end as new_session
    from events
)

select
    user_id,
    concat_ws('-', user_id, cast(session_index as string)) as session_id,
    min(event_ts) as session_start,
    max(event_ts) as session_end,
    count(*) as events,
    collect_list(event_name) as event_sequence,
    collect_set(event_name) as distinct_events,
    size(collect_set(event_name)) as distinct_event_count,
    array_contains(collect_set(event_name), 'purchase') as has_purchase
from (
    select *, sum(new_session) over (partition by user_id order by event_ts rows between unbounded preceding and current row) as session_index
    from gaps
)
group by user_id, session_index
distribute by user_id
sort by user_id, session_start
