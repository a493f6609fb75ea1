with accounts as (
    select * from __ref('dim_accounts_360')
),
usage_daily as (
    select * from __ref('fct_product_usage_daily')
),
nps as (
    select * from __ref('stg_survey__responses_long')
),
invoices as (
    select * from __ref('fct_invoice_aging')
),
tickets as (
    select * from __ref('fct_support_sla')
),
seats as (
    select * from __ref('stg_billing__seat_counts')
),

usage_trend as (
    select
        account_id,
        avg(iff(usage_date > dateadd(day, -30, current_date), active_users, null)) as avg_users_recent,
        avg(iff(usage_date between dateadd(day, -90, current_date) and dateadd(day, -60, current_date), active_users, null)) as avg_users_prior,
        regr_slope(active_users, datediff('day', '2000-01-01', usage_date)) as user_slope
    from usage_daily
    where usage_date > dateadd(day, -90, current_date)
    group by account_id
),

nps_latest as (
    select account_id, score
    from nps
    where question_code = 'recommend' and score is not null
    qualify row_number() over (partition by account_id order by submitted_date desc) = 1
),

seat_utilisation as (
    select
        s.account_id,
        s.purchased_seats,
        u.avg_users_recent,
        div0(u.avg_users_recent, s.purchased_seats) as utilisation
    from seats s
    left join usage_trend u using (account_id)
    qualify row_number() over (partition by s.account_id order by s.snapshot_date desc) = 1
),

payment_risk as (
    select
        customer_id as account_id,
        past_due_over_90 > 0 as has_severe_arrears,
        total_open
    from invoices
),

support_load as (
    select
        account_id,
        count(*) as tickets_30d,
        count_if(priority in ('urgent', 'high')) as severe_tickets_30d,
        avg(iff(met_sla, 1.0, 0.0)) as sla_rate_30d
    from tickets
    where created_at > dateadd(day, -30, current_timestamp())
    group by account_id
),

components as (
    select
        a.account_id,
        a.account_name,
        a.tier,
        least(100, greatest(0, 50 + 500 * coalesce(ut.user_slope, 0))) as usage_trend_score,
        least(100, 100 * coalesce(su.utilisation, 0)) as utilisation_score,
        case
            when n.score is null then 50
            when n.score >= 9 then 100
            when n.score >= 7 then 60
            else 10
        end as sentiment_score,
        iff(pr.has_severe_arrears, 0, 100) as payment_score,
        100 - least(100, coalesce(sl.severe_tickets_30d, 0) * 20) as support_score
    from accounts a
    left join usage_trend ut on ut.account_id = a.account_id
    left join seat_utilisation su on su.account_id = a.account_id
    left join nps_latest n on n.account_id = a.account_id
    left join payment_risk pr on pr.account_id = a.account_id
    left join support_load sl on sl.account_id = a.account_id
)

select
    *,
    round(
        0.30 * usage_trend_score
        + 0.25 * utilisation_score
        + 0.15 * sentiment_score
        + 0.15 * payment_score
        + 0.15 * support_score,
        1
    ) as health_score,
    case
        when health_score >= 75 then 'healthy'
        when health_score >= 50 then 'watch'
        else 'at_risk'
    end as health_band,
    health_score - lag(health_score) over (partition by account_id order by current_date) as health_change
from components
