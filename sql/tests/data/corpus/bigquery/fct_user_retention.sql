with activity as (
    select distinct user_id, date(event_ts) as activity_date
    from __ref('stg_app__events')
    where event_name in ('app_open', 'screen_view')
),

first_seen as (
    select user_id, min(activity_date) as first_date
    from activity
    group by user_id
),

spine as (
    select first_date, day_offset
    from (select distinct first_date from first_seen),
        unnest(generate_array(0, 30)) as day_offset
),

cohort_activity as (
    select
        f.first_date,
        date_diff(a.activity_date, f.first_date, day) as day_offset,
        count(distinct a.user_id) as retained_users
    from first_seen f
    join activity a using (user_id)
    where a.activity_date between f.first_date and date_add(f.first_date, interval 30 day)
    group by 1, 2
)

select
    s.first_date,
    s.day_offset,
    coalesce(c.retained_users, 0) as retained_users,
    first_value(coalesce(c.retained_users, 0)) over cohort as cohort_size,
    safe_divide(coalesce(c.retained_users, 0), first_value(coalesce(c.retained_users, 0)) over cohort) as retention_rate
from spine s
left join cohort_activity c
    on c.first_date = s.first_date
    and c.day_offset = s.day_offset
where date_add(s.first_date, interval s.day_offset day) < current_date()
window cohort as (partition by s.first_date order by s.day_offset rows between unbounded preceding and unbounded following)
