#standardSQL
-- Sessions as of the last snapshot, joined to the ad spend of the same days.
with sessions as (
    select
        session_id,
        user_pseudo_id,
        date(session_start) as session_date,
        timestamp_diff(session_end, session_start, second) as duration_s,
        ARRAY<STRING>[] as empty_tags,
        ARRAY<INT64>[5, 10, 15] as buckets,
        replace(landing_path, '\\', '/') as landing_path, # Windows paths in old events
        "it\"s" as quoted_text_for_legacy_dashboards
    from my-analytics-project.ga4_export.sessions as s
        for system_time as of timestamp_sub(current_timestamp(), interval 1 hour)
    where date(session_start) >= DATE "2024-01-01"
      and event_name not in ('debug', 'test',)
),

spend as (
    select date as spend_date, sum(cost_micros) / 1e6 as cost
    from `my-analytics-project.ads.daily_spend`
    group by 1
)

select
    s.session_date,
    count(distinct s.session_id) as sessions,
    avg(s.duration_s) as avg_duration_s,
    any_value(sp.cost) as cost,
    safe_divide(any_value(sp.cost), count(distinct s.user_pseudo_id)) as cost_per_user
from sessions as s
left join spend as sp on sp.spend_date = s.session_date
where s.session_date < TIMESTAMP "2025-01-01 00:00:00"
group by 1
order by 1
fetch first 365 rows only
