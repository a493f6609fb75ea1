with events as (
    select * from __ref('stg_app__events')
),

daily as (
    select
        trunc(convert_timezone('UTC', 'America/Chicago', event_ts)) as activity_date,
        platform,
        approximate count(distinct user_id) as approx_dau,
        count(distinct user_id) as dau,
        count(*) as events
    from events
    where event_ts >= dateadd(day, -120, getdate())
    group by 1, 2
)

select
    activity_date,
    platform,
    dau,
    approx_dau,
    events,
    avg(dau) over (partition by platform order by activity_date rows between 6 preceding and current row) as dau_7d_avg,
    ratio_to_report(dau) over (partition by activity_date) as platform_share,
    dau::float / nullif(lag(dau, 7) over (partition by platform order by activity_date), 0) - 1 as wow_growth
from daily
