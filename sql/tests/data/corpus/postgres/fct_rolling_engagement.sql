with daily as (
    select * from __ref('int_user_daily_activity')
)

select
    user_id,
    activity_date,
    actions,
    sum(actions) over last_week as actions_7d,
    count(*) over last_week as active_days_7d,
    avg(actions) over (partition by user_id order by activity_date range between interval '27 days' preceding and current row) as avg_actions_28d,
    max(actions) over (partition by user_id order by activity_date groups between 2 preceding and 2 following exclude current row) as neighbour_peak,
    first_value(activity_date) over (partition by user_id order by activity_date) as first_active_date,
    activity_date - lag(activity_date) over (partition by user_id order by activity_date) as gap_days,
    cume_dist() over (partition by activity_date order by actions) as daily_percentile,
    percent_rank() over (partition by activity_date order by actions) as daily_rank_pct
from daily
window last_week as (partition by user_id order by activity_date range between interval '6 days' preceding and current row exclude no others)
