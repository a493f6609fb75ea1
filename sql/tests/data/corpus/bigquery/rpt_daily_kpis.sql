with sessions as (
    select * from __ref('int_ga4__sessions')
),
orders as (
    select * from __ref('fct_orders')
),

session_kpis as (
    select
        session_date_pt as kpi_date,
        count(*) as sessions,
        approx_count_distinct(user_pseudo_id) as visitors,
        countif(is_engaged) as engaged_sessions,
        avg(duration_seconds) as avg_session_seconds
    from sessions
    group by 1
),

order_kpis as (
    select
        order_date as kpi_date,
        count(*) as orders,
        sum(net_amount_usd) as revenue_usd,
        approx_quantiles(net_amount_usd, 100)[offset(50)] as median_order_usd
    from orders
    group by 1
)

select
    kpi_date,
    metric,
    value
from (
    select
        s.kpi_date,
        cast(s.sessions as float64) as sessions,
        cast(s.visitors as float64) as visitors,
        safe_divide(s.engaged_sessions, s.sessions) as engagement_rate,
        cast(o.orders as float64) as orders,
        o.revenue_usd,
        safe_divide(o.orders, s.sessions) as conversion_rate,
        o.median_order_usd
    from session_kpis s
    left join order_kpis o using (kpi_date)
)
unpivot (value for metric in (sessions, visitors, engagement_rate, orders, revenue_usd, conversion_rate, median_order_usd))
