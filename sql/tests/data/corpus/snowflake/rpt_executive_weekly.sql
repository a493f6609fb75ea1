with orders as (
    select * from __ref('fct_orders')
),
sessions as (
    select * from __ref('int_web_sessions')
),
mrr as (
    select * from __ref('fct_mrr_movements')
),
tickets as (
    select * from __ref('fct_support_sla')
),
headcount as (
    select * from __ref('fct_headcount_monthly')
),

weeks as (
    select distinct date_trunc('week', date_day) as week_start
    from __ref('util_days')
    where date_day between dateadd('week', -26, current_date) and current_date
),

commerce as (
    select
        date_trunc('week', created_at) as week_start,
        sum(net_revenue) as net_revenue,
        count(*) as orders,
        count(distinct customer_id) as buyers,
        avg(hours_to_ship) as avg_hours_to_ship
    from orders
    group by 1
),

traffic as (
    select
        date_trunc('week', session_start) as week_start,
        count(*) as sessions,
        count_if(converted) as converting_sessions
    from sessions
    group by 1
),

saas as (
    select
        date_trunc('week', month_start) as week_start,
        sum(mrr) as mrr,
        sum(iff(movement_type = 'churn', -mrr_change, 0)) as churned_mrr
    from mrr
    group by 1
),

support as (
    select
        date_trunc('week', created_at) as week_start,
        count(*) as tickets,
        avg(iff(met_sla, 1, 0)) as sla_attainment
    from tickets
    group by 1
)

select
    w.week_start,
    c.net_revenue,
    c.orders,
    c.buyers,
    div0(c.net_revenue, c.orders) as average_order_value,
    c.avg_hours_to_ship,
    t.sessions,
    div0(t.converting_sessions, t.sessions) as session_conversion_rate,
    s.mrr,
    s.churned_mrr,
    sp.tickets,
    sp.sla_attainment,
    (select sum(headcount) from headcount h where h.month_start = date_trunc('month', w.week_start)) as headcount,
    div0(c.net_revenue, lag(c.net_revenue) over (order by w.week_start)) - 1 as revenue_wow,
    div0(c.net_revenue, lag(c.net_revenue, 52) over (order by w.week_start)) - 1 as revenue_yoy
from weeks w
left join commerce c on c.week_start = w.week_start
left join traffic t on t.week_start = w.week_start
left join saas s on s.week_start = w.week_start
left join support sp on sp.week_start = w.week_start
order by w.week_start desc
