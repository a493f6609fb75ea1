TEST(name "sales__mart__daily_revenue: sums only paid orders per day");

WITH
__ref__sales__int_clean__orders AS (
  SELECT 1 AS order_id, 7 AS customer_id, 10.00 AS order_total, TRUE AS is_paid, TIMESTAMP '2024-05-01 09:00' AS ordered_at
  UNION ALL
  SELECT 2, 8, 99.00, FALSE, TIMESTAMP '2024-05-01 10:00'
),
__expected__sales__mart__daily_revenue AS (
  SELECT DATE '2024-05-01' AS revenue_date, 10.00 AS revenue
)
SELECT 1
