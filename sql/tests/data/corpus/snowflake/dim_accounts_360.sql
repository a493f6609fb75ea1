with accounts as (
    select * from __ref('stg_crm__accounts')
),
opportunities as (
    select * from __ref('stg_crm__opportunities')
),
usage as (
    select * from __ref('fct_product_usage_daily')
),
tickets as (
    select * from __ref('fct_support_sla')
),

opportunity_summary as (
    select
        account_id,
        count_if(is_won) as won_opportunities,
        sum(iff(is_won, amount, 0)) as won_amount,
        max(iff(is_won, close_date, null)) as last_won_date,
        array_agg(object_construct('stage', stage_name, 'amount', amount)) within group (order by close_date desc) as pipeline
    from opportunities
    where not is_deleted
    group by account_id
),

usage_summary as (
    select
        account_id,
        sum(active_users) as active_user_days_30d,
        avg(api_calls) as avg_daily_api_calls_30d,
        max(active_users) as peak_active_users_30d
    from usage
    where usage_date > dateadd(day, -30, current_date)
    group by account_id
),

support_summary as (
    select
        account_id,
        count(*) as tickets_90d,
        avg(iff(met_sla, 1, 0)) as sla_attainment_90d
    from tickets
    where created_at > dateadd(day, -90, current_timestamp)
    group by account_id
)

select
    a.* exclude (_fivetran_synced, _fivetran_deleted),
    o.won_opportunities,
    o.won_amount,
    o.last_won_date,
    o.pipeline,
    u.active_user_days_30d,
    u.avg_daily_api_calls_30d,
    u.peak_active_users_30d,
    s.tickets_90d,
    s.sla_attainment_90d,
    object_construct_keep_null(
        'usage', u.active_user_days_30d,
        'support', s.tickets_90d,
        'revenue', o.won_amount
    ) as health_inputs,
    {'account': a.account_id, 'tier': a.tier} as account_key
from accounts a
left join opportunity_summary o on o.account_id = a.account_id
left join usage_summary u on u.account_id = a.account_id
left join support_summary s on s.account_id = a.account_id
