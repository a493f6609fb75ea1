with subscriptions as (
    select * from __ref('int_subscription_periods')
),
plans as (
    select * from __ref('dim_plans')
),
customers as (
    select * from __ref('dim_customers')
),
days as (
    select day
    from unnest(generate_date_array('2021-01-01', current_date())) as day
),

active as (
    select
        d.day,
        s.subscription_id,
        s.customer_id,
        s.plan_id,
        p.plan_family,
        p.monthly_price_usd,
        s.is_cancellation
    from days d
    join subscriptions s
        on d.day >= date(s.period_start)
        and d.day < date(s.period_end)
    join plans p on p.plan_id = s.plan_id
)

select
    a.day,
    a.plan_family,
    c.country,
    count(distinct a.subscription_id) as active_subscriptions,
    count(distinct a.customer_id) as active_customers,
    sum(a.monthly_price_usd) as mrr_usd,
    sum(a.monthly_price_usd) * 12 as arr_usd,
    countif(a.is_cancellation) as cancellations_pending,
    sum(a.monthly_price_usd) - lag(sum(a.monthly_price_usd)) over (
        partition by a.plan_family, c.country order by a.day
    ) as mrr_change
from active a
left join customers c using (customer_id)
group by a.day, a.plan_family, c.country
