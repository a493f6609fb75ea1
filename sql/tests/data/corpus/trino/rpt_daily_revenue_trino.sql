with orders as (
    select * from __ref('stg_lake__orders')
),
days as (
    select d
    from unnest(sequence(date '2023-01-01', current_date, interval '1' day)) as t(d)
)

select
    days.d as order_date,
    coalesce(sum(o.total_amount), 0) as revenue,
    count(o.order_id) as orders,
    date_diff('day', date '2023-01-01', days.d) as day_index,
    date_add('month', -1, days.d) as same_day_last_month,
    day_of_week(days.d) as weekday,
    format_datetime(cast(days.d as timestamp), 'yyyy-MM') as order_month,
    sum(coalesce(sum(o.total_amount), 0)) over (order by days.d rows between 29 preceding and current row) as revenue_30d
from days
left join orders o on cast(o.created_at as date) = days.d
group by days.d
order by days.d
offset 0 rows
fetch next 1000 rows only
