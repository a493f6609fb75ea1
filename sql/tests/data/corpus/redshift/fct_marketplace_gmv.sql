with orders as (
    select * from __ref('stg_marketplace__orders')
),
order_lines as (
    select * from __ref('stg_marketplace__order_lines')
),
sellers as (
    select * from __ref('dim_sellers')
),
categories as (
    select * from __ref('dim_categories')
),
refunds as (
    select * from __ref('stg_marketplace__refunds')
),
fees as (
    select * from __ref('stg_marketplace__fee_schedule')
),

lines as (
    select
        ol.order_line_id,
        o.order_id,
        o.buyer_id,
        ol.seller_id,
        ol.category_id,
        trunc(o.placed_at) as order_date,
        ol.quantity * ol.unit_price as gross_merchandise_value,
        ol.shipping_charged,
        nvl(r.refunded_amount, 0) as refunded_amount
    from order_lines ol
    join orders o on o.order_id = ol.order_id
    left join (
        select order_line_id, sum(amount) as refunded_amount
        from refunds
        group by order_line_id
    ) r on r.order_line_id = ol.order_line_id
    where o.status <> 'cancelled'
),

with_fees as (
    select
        l.*,
        f.take_rate,
        l.gross_merchandise_value * f.take_rate as commission
    from lines l
    left join fees f
        on f.category_id = l.category_id
        and l.order_date between f.valid_from and nvl(f.valid_to, '2999-12-31'::date)
)

select
    wf.order_date,
    c.top_level_category,
    s.tier_name,
    count(distinct wf.order_id) as orders,
    approximate count(distinct wf.buyer_id) as buyers,
    count(distinct wf.seller_id) as active_sellers,
    sum(wf.gross_merchandise_value) as gmv,
    sum(wf.gross_merchandise_value - wf.refunded_amount) as net_gmv,
    sum(wf.commission) as commission_revenue,
    sum(wf.commission) / nullif(sum(wf.gross_merchandise_value), 0) as effective_take_rate,
    sum(sum(wf.gross_merchandise_value)) over (
        partition by c.top_level_category
        order by wf.order_date
        rows between 27 preceding and current row
    ) as gmv_28d
from with_fees wf
join sellers s on s.seller_id = wf.seller_id
join categories c on c.category_id = wf.category_id
group by 1, 2, 3
