with clean_orders as (
  select * from __ref('sales__int_clean__orders')
),
paid_revenue_by_day as (
  select cast(ordered_at as date) as revenue_date, sum(order_total) as revenue
  from clean_orders
  where is_paid
  group by cast(ordered_at as date)
)
select revenue_date, revenue
from paid_revenue_by_day
