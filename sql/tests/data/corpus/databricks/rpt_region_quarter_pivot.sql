select * from (
    select region, concat('q', quarter(order_date)) as order_quarter, total_amount
    from __ref('fct_orders')
    where year(order_date) = year(current_date()) - 1
)
pivot (
    sum(total_amount) as revenue, count(1) as orders
    for order_quarter in ('q1' as q1, 'q2' as q2, 'q3' as q3, 'q4' as q4)
)
