with subscriptions as (
    select * from __ref('stg_billing__subscriptions')
),
plans as (
    select * from __ref('stg_billing__plans')
),
months as (
    select * from __ref('util_months')
),

subscription_months as (
    select
        s.subscription_id,
        s.account_id,
        m.month_start,
        p.plan_name,
        case p.billing_interval
            when 'year' then s.quantity * p.unit_amount / 12
            when 'month' then s.quantity * p.unit_amount
            else 0
        end / 100.0 as mrr
    from subscriptions s
    join plans p on p.plan_id = s.plan_id
    join months m
        on m.month_start >= date_trunc('month', s.started_at)
        and m.month_start < coalesce(date_trunc('month', s.ended_at), '9999-12-01'::date)
),

account_months as (
    select account_id, month_start, sum(mrr) as mrr
    from subscription_months
    group by 1, 2
),

with_previous as (
    select
        account_id,
        month_start,
        mrr,
        lag(mrr) over (partition by account_id order by month_start) as previous_mrr,
        lag(month_start) over (partition by account_id order by month_start) as previous_month,
        min(month_start) over (partition by account_id) as first_month
    from account_months
),

churn_rows as (
    select
        account_id,
        dateadd(month, 1, month_start) as month_start,
        0 as mrr,
        mrr as previous_mrr,
        month_start as previous_month,
        first_month
    from with_previous
    qualify lead(month_start) over (partition by account_id order by month_start) is distinct from dateadd(month, 1, month_start)
)

select
    account_id,
    month_start,
    mrr,
    coalesce(previous_mrr, 0) as previous_mrr,
    mrr - coalesce(previous_mrr, 0) as mrr_change,
    case
        when month_start = first_month then 'new'
        when mrr = 0 then 'churn'
        when previous_month < dateadd(month, -1, month_start) then 'reactivation'
        when mrr > previous_mrr then 'expansion'
        when mrr < previous_mrr then 'contraction'
        else 'retained'
    end as movement_type
from (
    select * from with_previous
    union all
    select * from churn_rows
)
where month_start <= date_trunc('month', current_date)
