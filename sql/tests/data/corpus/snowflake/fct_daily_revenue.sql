with orders as (
    select * from __ref('int_orders_enriched')
),

date_spine as (
    select dateadd(day, seq4(), '2019-01-01'::date) as date_day
    from table(generator(rowcount => 3650))
),

daily as (
    select
        created_at_et::date as order_date,
        sales_channel,
        count(*) as orders,
        count(distinct customer_id) as customers,
        sum(net_paid_amount) as revenue,
        sum(iff(is_first_order, net_paid_amount, 0)) as new_customer_revenue
    from orders
    where order_status not in ('cancelled', 'fraud')
    group by all
),

channels as (
    select distinct sales_channel from daily
),

filled as (
    select
        d.date_day,
        ch.sales_channel,
        coalesce(x.orders, 0) as orders,
        coalesce(x.customers, 0) as customers,
        coalesce(x.revenue, 0) as revenue,
        coalesce(x.new_customer_revenue, 0) as new_customer_revenue
    from date_spine d
    cross join channels ch
    left join daily x
        on x.order_date = d.date_day
        and x.sales_channel = ch.sales_channel
    where d.date_day <= current_date()
)

select
    date_day,
    sales_channel,
    orders,
    customers,
    revenue,
    new_customer_revenue,
    sum(revenue) over (partition by sales_channel order by date_day rows between 6 preceding and current row) as revenue_7d,
    avg(revenue) over (partition by sales_channel order by date_day rows between 27 preceding and current row) as avg_revenue_28d,
    sum(revenue) over (partition by sales_channel, date_trunc('month', date_day) order by date_day) as revenue_mtd,
    ratio_to_report(revenue) over (partition by date_day) as channel_share,
    revenue - lag(revenue, 7) over (partition by sales_channel order by date_day) as revenue_wow_change
from filled
order by date_day, sales_channel
