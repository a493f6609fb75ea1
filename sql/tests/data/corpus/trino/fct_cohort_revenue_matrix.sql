with orders as (
    select * from __ref('stg_lake__orders')
),
firsts as (
    select customer_id, date_trunc('month', min(created_at)) as cohort_month
    from orders
    group by customer_id
)

select
    f.cohort_month,
    date_diff('month', f.cohort_month, date_trunc('month', o.created_at)) as month_index,
    count(distinct o.customer_id) as customers,
    sum(o.total_amount) as revenue,
    sum(sum(o.total_amount)) over (
        partition by f.cohort_month
        order by date_diff('month', f.cohort_month, date_trunc('month', o.created_at))
    ) as cumulative_revenue
from orders o
join firsts f on f.customer_id = o.customer_id
group by 1, 2
order by 1, 2
