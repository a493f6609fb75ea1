with users as (
    select * from __ref('stg_app__users')
),
events as (
    select * from __ref('stg_app__events')
),

per_user as (
    select
        u.user_id,
        u.signup_date,
        min(e.occurred_at) filter (where e.event_name = 'project_created') as first_project_at,
        min(e.occurred_at) filter (where e.event_name = 'teammate_invited') as first_invite_at,
        min(e.occurred_at) filter (where e.event_name = 'integration_connected') as first_integration_at,
        count(*) filter (where e.event_name = 'report_viewed' and e.occurred_at < u.created_at + interval '14 days') as reports_first_14d,
        count(distinct date_trunc('day', e.occurred_at)) filter (where e.occurred_at < u.created_at + interval '7 days') as active_days_first_week
    from users u
    left join events e on e.user_id = u.user_id
    where not u.is_deleted
    group by u.user_id, u.signup_date
)

select
    date_trunc('week', signup_date)::date as signup_week,
    count(*) as signups,
    count(*) filter (where first_project_at is not null) as created_project,
    count(*) filter (where first_invite_at is not null) as invited_teammate,
    count(*) filter (where first_integration_at is not null) as connected_integration,
    count(*) filter (where active_days_first_week >= 3) as activated,
    round(100.0 * count(*) filter (where active_days_first_week >= 3) / nullif(count(*), 0), 1) as activation_rate_pct,
    percentile_cont(0.5) within group (order by extract(epoch from first_project_at - signup_date::timestamp) / 3600) as median_hours_to_project
from per_user
group by 1
order by 1
