select top 50
    p.product_id,
    p.product_name,
    sum(oi.quantity) as units,
    sum(oi.quantity * oi.unit_price) as revenue,
    approximate percentile_disc(0.5) within group (order by oi.unit_price) as median_price
from __ref('fct_order_items') oi
join __ref('dim_products') p on p.product_id = oi.product_id
where oi.order_date between dateadd(month, -3, date_trunc('month', getdate())) and getdate()
group by 1, 2
order by revenue desc
