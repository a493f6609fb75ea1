with subscriptions as (
    select * from __ref('stg_billing__subscriptions')
),
subscription_items as (
    select * from __ref('stg_billing__subscription_items')
),
prices as (
    select * from __ref('stg_billing__prices')
),
accounts as (
    select * from __ref('stg_crm__accounts')
),
months as (
    select generate_series(
        date_trunc('month', (select min(started_at) from subscriptions)),
        date_trunc('month', now()),
        interval '1 month'
    )::date as month_start
),

item_mrr as (
    select
        si.subscription_id,
        si.price_id,
        si.quantity,
        case p.recurring_interval
            when 'month' then p.unit_amount * si.quantity / p.interval_count
            when 'year' then p.unit_amount * si.quantity / (12.0 * p.interval_count)
            when 'week' then p.unit_amount * si.quantity * 52 / (12.0 * p.interval_count)
        end / 100.0 as item_mrr
    from subscription_items si
    join prices p on p.price_id = si.price_id
    where p.recurring_interval is not null
),

subscription_mrr as (
    select
        s.subscription_id,
        s.account_id,
        s.started_at,
        s.canceled_at,
        sum(im.item_mrr) as mrr
    from subscriptions s
    join item_mrr im on im.subscription_id = s.subscription_id
    group by s.subscription_id, s.account_id, s.started_at, s.canceled_at
),

account_month as (
    select
        m.month_start,
        sm.account_id,
        sum(sm.mrr) as mrr
    from months m
    join subscription_mrr sm
        on sm.started_at < m.month_start + interval '1 month'
        and (sm.canceled_at is null or sm.canceled_at >= m.month_start + interval '1 month')
    group by m.month_start, sm.account_id
),

with_prior as (
    select
        coalesce(cur.month_start, (prev.month_start + interval '1 month')::date) as month_start,
        coalesce(cur.account_id, prev.account_id) as account_id,
        coalesce(cur.mrr, 0) as mrr,
        coalesce(prev.mrr, 0) as prior_mrr
    from account_month cur
    full outer join account_month prev
        on prev.account_id = cur.account_id
        and prev.month_start = (cur.month_start - interval '1 month')::date
    where coalesce(cur.month_start, (prev.month_start + interval '1 month')::date) <= date_trunc('month', now())
),

classified as (
    select
        w.*,
        case
            when w.prior_mrr = 0 and w.mrr > 0 and not exists (
                select 1 from account_month earlier
                where earlier.account_id = w.account_id and earlier.month_start < w.month_start - interval '1 month'
            ) then 'new'
            when w.prior_mrr = 0 and w.mrr > 0 then 'reactivation'
            when w.prior_mrr > 0 and w.mrr = 0 then 'churn'
            when w.mrr > w.prior_mrr then 'expansion'
            when w.mrr < w.prior_mrr then 'contraction'
            else 'flat'
        end as movement
    from with_prior w
)

select
    c.month_start,
    a.segment,
    sum(c.mrr) as ending_mrr,
    sum(c.prior_mrr) as starting_mrr,
    sum(c.mrr - c.prior_mrr) filter (where c.movement = 'new') as new_mrr,
    sum(c.mrr - c.prior_mrr) filter (where c.movement = 'reactivation') as reactivation_mrr,
    sum(c.mrr - c.prior_mrr) filter (where c.movement = 'expansion') as expansion_mrr,
    sum(c.mrr - c.prior_mrr) filter (where c.movement = 'contraction') as contraction_mrr,
    sum(c.mrr - c.prior_mrr) filter (where c.movement = 'churn') as churned_mrr,
    count(*) filter (where c.mrr > 0) as paying_accounts,
    count(*) filter (where c.movement = 'churn') as churned_accounts,
    1 - sum(c.prior_mrr + least(c.mrr - c.prior_mrr, 0)) filter (where c.prior_mrr > 0)
        / nullif(sum(c.prior_mrr) filter (where c.prior_mrr > 0), 0) as gross_mrr_churn_rate,
    sum(c.mrr) filter (where c.prior_mrr > 0) / nullif(sum(c.prior_mrr), 0) as net_revenue_retention
from classified c
join accounts a on a.account_id = c.account_id
group by c.month_start, rollup (a.segment)
order by c.month_start, a.segment nulls first
