with spend as (
    select * from __ref('int_ad_spend_unioned')
),
budgets as (
    select * from __ref('stg_finance__marketing_budgets')
)

select
    b.budget_month,
    b.platform,
    b.budget_amount,
    sum(s.spend) as spend_to_date,
    day(last_day(b.budget_month)) as days_in_month,
    datediff('day', b.budget_month, least(current_date, last_day(b.budget_month))) + 1 as days_elapsed,
    sum(s.spend) / nullif(days_elapsed, 0) * days_in_month as projected_spend,
    projected_spend / nullif(b.budget_amount, 0) - 1 as projected_variance_pct,
    iff(abs(projected_variance_pct) > 0.1, 'off_pace', 'on_pace') as pacing_status
from budgets b
left join spend s
    on s.platform = b.platform
    and date_trunc('month', s.spend_date) = b.budget_month
group by b.budget_month, b.platform, b.budget_amount
