with first_orders as (
    select customer_id, min(order_date) as first_order_date
    from __ref('fct_orders')
    group by 1
),

numbers as (
    select row_number() over (order by order_id) - 1 as n
    from __ref('fct_orders')
    limit 25
),

cohorts as (
    select
        date_trunc('month', f.first_order_date) as cohort_month,
        n.n as months_since_first,
        f.customer_id
    from first_orders f
    cross join numbers n
    where add_months(date_trunc('month', f.first_order_date), n.n) <= getdate()
)

select
    c.cohort_month,
    c.months_since_first,
    count(distinct c.customer_id) as cohort_customers,
    count(distinct o.customer_id) as active_customers,
    count(distinct o.customer_id)::decimal(18, 4) / count(distinct c.customer_id) as retention
from cohorts c
left join __ref('fct_orders') o
    on o.customer_id = c.customer_id
    and date_trunc('month', o.order_date) = add_months(c.cohort_month, c.months_since_first)
group by 1, 2
order by 1, 2
