with orders as (

    select * from __ref('int_orders_enriched')

),

firsts as (

    select
        customer_id,
        date_trunc('month', min(created_at_et))::date as cohort_month
    from orders
    group by 1

),

activity as (

    select distinct
        o.customer_id,
        f.cohort_month,
        datediff('month', f.cohort_month, date_trunc('month', o.created_at_et)) as month_number
    from orders o
    join firsts f on f.customer_id = o.customer_id

),

cohort_sizes as (

    select cohort_month, count(*) as cohort_size
    from firsts
    group by cohort_month

),

retention as (

    select
        a.cohort_month,
        a.month_number,
        count(distinct a.customer_id) as active_customers
    from activity a
    where a.month_number between 0 and 12
    group by 1, 2

)

select *
from (
    select
        r.cohort_month,
        s.cohort_size,
        'm' || lpad(r.month_number::varchar, 2, '0') as month_label,
        round(r.active_customers / s.cohort_size, 4) as retention_rate
    from retention r
    join cohort_sizes s on s.cohort_month = r.cohort_month
)
pivot (max(retention_rate) for month_label in ('m00', 'm01', 'm02', 'm03', 'm06', 'm09', 'm12'))
    as p (cohort_month, cohort_size, m00, m01, m02, m03, m06, m09, m12)
order by cohort_month
