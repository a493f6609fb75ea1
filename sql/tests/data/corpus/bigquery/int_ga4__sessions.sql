with events as (
    select * from __ref('stg_ga4__events')
),

session_events as (
    select
        session_key,
        user_pseudo_id,
        any_value(user_id) as user_id,
        min(event_ts) as session_start,
        max(event_ts) as session_end,
        countif(event_name = 'page_view') as page_views,
        countif(event_name = 'purchase') as purchases,
        sum(coalesce(engagement_time_msec, 0)) / 1000 as engaged_seconds,
        array_agg(struct(event_ts, event_name, page_path) order by event_ts limit 50) as timeline,
        array_agg(page_path ignore nulls order by event_ts limit 1)[safe_offset(0)] as landing_page,
        array_agg(page_path ignore nulls order by event_ts desc limit 1)[safe_offset(0)] as exit_page,
        logical_or(event_name = 'session_start') as has_session_start,
        max(device_category) as device_category,
        max(country) as country
    from events
    where session_key is not null
    group by session_key, user_pseudo_id
)

select
    * except (has_session_start),
    timestamp_diff(session_end, session_start, second) as duration_seconds,
    engaged_seconds >= 10 or page_views >= 2 or purchases > 0 as is_engaged,
    row_number() over (partition by user_pseudo_id order by session_start) as session_number,
    date(session_start, 'America/Los_Angeles') as session_date_pt
from session_events
