with orders as (
    select * from __ref('stg_shop__orders')
),
order_items as (
    select * from __ref('stg_shop__order_items')
),
customers as (
    select * from __ref('stg_shop__customers')
),
payments as (
    select * from __ref('stg_payments__charges')
),
products as (
    select * from __ref('stg_catalog__products')
),

item_rollup as (
    select
        oi.order_id,
        count(*) as line_count,
        sum(oi.quantity) as unit_count,
        sum(oi.line_amount) as gross_item_amount,
        count(distinct p.category_id) as category_count,
        listagg(distinct p.category_name, ', ') within group (order by p.category_name) as category_list,
        max(iff(p.is_gift_card, 1, 0)) = 1 as has_gift_card
    from order_items oi
    inner join products p on oi.product_id = p.product_id
    group by oi.order_id
),

payment_rollup as (
    select
        order_id,
        sum(case when status = 'succeeded' then amount else 0 end) as paid_amount,
        sum(case when status = 'refunded' then amount else 0 end) as refunded_amount,
        count_if(status = 'failed') as failed_attempts,
        min(created_at) as first_payment_at,
        array_agg(distinct payment_method) within group (order by payment_method) as payment_methods
    from payments
    group by order_id
),

joined as (
    select
        o.order_id,
        o.customer_id,
        c.customer_segment,
        c.signup_date,
        o.order_status,
        o.sales_channel,
        o.created_at_et,
        ir.line_count,
        ir.unit_count,
        ir.gross_item_amount,
        ir.category_count,
        ir.category_list,
        ir.has_gift_card,
        o.tax_amount,
        o.shipping_amount,
        coalesce(pr.paid_amount, 0) as paid_amount,
        coalesce(pr.refunded_amount, 0) as refunded_amount,
        pr.failed_attempts,
        pr.payment_methods,
        datediff('minute', o.created_at_et, pr.first_payment_at) as minutes_to_payment,
        row_number() over (partition by o.customer_id order by o.created_at_et) as customer_order_number,
        lag(o.created_at_et) over (partition by o.customer_id order by o.created_at_et) as previous_order_at
    from orders o
    left join customers c on o.customer_id = c.customer_id
    left join item_rollup ir on o.order_id = ir.order_id
    left join payment_rollup pr on o.order_id = pr.order_id
    where not o.is_test_order
)

select
    *,
    customer_order_number = 1 as is_first_order,
    datediff('day', previous_order_at, created_at_et) as days_since_previous_order,
    paid_amount - refunded_amount as net_paid_amount,
    div0(gross_item_amount, nullif(unit_count, 0)) as average_unit_price
from joined
