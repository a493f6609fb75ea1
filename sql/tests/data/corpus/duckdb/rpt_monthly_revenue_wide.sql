-- Revenue by region, one column per year and quarter, built with the PIVOT statement
-- inside a CTE; then the quarterly targets folded back to rows with UNPIVOT.
with orders as (
    select region, channel, year(ordered_at) as order_year, quarter(ordered_at) as order_quarter, amount
    from __ref('fct_orders')
),

revenue_wide as (
    pivot orders
    on order_year || '_q' || order_quarter
    using sum(amount) as revenue, count(*) as orders
    group by region
),

targets as (
    select * from __ref('stg_finance__quarterly_targets')
),

targets_long as (
    unpivot targets
    on columns(* exclude (region, target_year))
    into name target_quarter value target_amount
)

select
    revenue_wide.*,
    targets_long.target_quarter,
    targets_long.target_amount
from revenue_wide
left join targets_long using (region)
order by region
