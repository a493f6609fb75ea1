with trials as (
    select * from __ref('stg_billing__trials')
),
subscriptions as (
    select * from __ref('stg_billing__subscriptions')
),
product_usage as (
    select * from __ref('fct_product_usage_daily')
),
sessions as (
    select * from __ref('int_web_sessions')
),

trial_usage as (
    select
        t.trial_id,
        count(distinct pu.usage_date) as active_days,
        sum(pu.api_calls) as api_calls,
        max(pu.active_users) as max_active_users
    from trials t
    left join product_usage pu
        on pu.account_id = t.account_id
        and pu.usage_date between t.started_at::date and t.ends_at::date
    group by t.trial_id
),

trial_traffic as (
    select
        t.trial_id,
        count(s.session_id) as sessions,
        count_if(s.landing_page like '/pricing%') as pricing_sessions
    from trials t
    left join sessions s
        on s.user_id = t.user_id
        and s.session_start between t.started_at and t.ends_at
    group by t.trial_id
),

first_subscription as (
    select account_id, min(started_at) as subscribed_at, min_by(plan_id, started_at) as first_plan_id
    from subscriptions
    group by account_id
)

select
    t.trial_id,
    t.account_id,
    t.started_at,
    t.ends_at,
    t.trial_plan,
    tu.active_days,
    tu.api_calls,
    tu.max_active_users,
    tt.sessions,
    tt.pricing_sessions,
    fs.subscribed_at,
    fs.first_plan_id,
    fs.subscribed_at between t.started_at and dateadd(day, 14, t.ends_at) as converted,
    datediff('day', t.started_at, fs.subscribed_at) as days_to_convert,
    case
        when tu.active_days >= 5 and tu.max_active_users >= 3 then 'engaged'
        when tu.active_days >= 2 then 'exploring'
        else 'dormant'
    end as trial_engagement
from trials t
left join trial_usage tu using (trial_id)
left join trial_traffic tt using (trial_id)
left join first_subscription fs using (account_id)
