with orders as (
    select * from __ref('fct_orders')
),
first_orders as (
    select customer_id, min(order_date) as first_order_date
    from orders
    group by customer_id
),
monthly as (
    select
        date_trunc('month', f.first_order_date)::date as cohort,
        (extract(year from age(date_trunc('month', o.order_date), date_trunc('month', f.first_order_date))) * 12
            + extract(month from age(date_trunc('month', o.order_date), date_trunc('month', f.first_order_date))))::int as month_index,
        sum(o.total) as revenue,
        count(distinct o.customer_id) as customers
    from orders o
    join first_orders f using (customer_id)
    group by 1, 2
)

select
    cohort,
    month_index,
    revenue,
    customers,
    sum(revenue) over (partition by cohort order by month_index) as cumulative_revenue,
    sum(revenue) over (partition by cohort order by month_index)
        / first_value(customers) over (partition by cohort order by month_index) as cumulative_ltv_per_customer
from monthly
order by cohort, month_index
