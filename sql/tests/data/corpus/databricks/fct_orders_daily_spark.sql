with orders as (
    select * from __ref('fct_orders_semi_anti')
),
calendar as (
    select explode(sequence(date'2023-01-01', current_date(), interval 1 day)) as order_date
)

select
    c.order_date,
    count(o.order_id) as orders,
    coalesce(sum(o.total_amount), 0) as revenue,
    approx_count_distinct(o.customer_id) as customers,
    percentile_approx(o.total_amount, array(0.5, 0.9)) as revenue_percentiles,
    avg(coalesce(sum(o.total_amount), 0)) over (order by c.order_date rows between 6 preceding and current row) as revenue_7d_avg,
    date_format(c.order_date, 'EEEE') as weekday_name,
    weekofyear(c.order_date) as week_of_year
from calendar c
left join orders o on to_date(o.order_ts) = c.order_date
group by c.order_date
