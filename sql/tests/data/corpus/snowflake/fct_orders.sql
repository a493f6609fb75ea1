with orders as (
    select * from __ref('int_orders_enriched')
),
shipments as (
    select * from __ref('fct_shipments')
),
discounts as (
    select * from __ref('int_order_discounts')
),
returns as (
    select * from __ref('stg_returns__rma')
),
customers as (
    select * from __ref('dim_customers')
),
stores as (
    select * from __ref('dim_stores')
),
tax_rates as (
    select * from __ref('ref_tax_rates')
),

shipment_summary as (
    select
        order_id,
        count(*) as shipment_count,
        min(handed_over_at) as first_shipped_at,
        max(iff(delivery_state = 'delivered', true, false)) as any_delivered,
        booland_agg(coalesce(delivered_on_time, false)) as all_on_time
    from shipments
    group by order_id
),

discount_summary as (
    select
        order_id,
        sum(discount_amount) as discount_amount,
        array_agg(distinct discount_code) as discount_codes,
        max_by(campaign_name, discount_amount) as main_campaign
    from discounts
    group by order_id
),

return_summary as (
    select
        order_id,
        count(*) as return_count,
        sum(refund_amount) as return_refund_amount,
        listagg(reason_code, ',') within group (order by created_at) as return_reasons
    from returns
    where status <> 'rejected'
    group by order_id
)

select
    o.order_id,
    o.customer_id,
    c.lifecycle_stage,
    c.value_decile,
    o.sales_channel,
    st.store_name,
    st.store_region,
    o.created_at_et as created_at,
    o.created_at_et::date as order_date,
    o.order_status,
    o.line_count,
    o.unit_count,
    o.gross_item_amount,
    coalesce(ds.discount_amount, 0) as discount_amount,
    ds.discount_codes,
    ds.main_campaign,
    o.tax_amount,
    tr.standard_rate as expected_tax_rate,
    abs(div0(o.tax_amount, o.gross_item_amount - coalesce(ds.discount_amount, 0)) - tr.standard_rate) > 0.005 as tax_rate_mismatch,
    o.shipping_amount,
    o.net_paid_amount,
    coalesce(rs.return_refund_amount, 0) as return_refund_amount,
    o.net_paid_amount - coalesce(rs.return_refund_amount, 0) as net_revenue,
    rs.return_reasons,
    ss.shipment_count,
    ss.first_shipped_at,
    datediff('hour', o.created_at_et, ss.first_shipped_at) as hours_to_ship,
    ss.any_delivered,
    ss.all_on_time,
    o.is_first_order,
    o.days_since_previous_order,
    o.customer_order_number
from orders o
left join customers c on c.customer_id = o.customer_id
left join stores st on st.store_id = o.store_id
left join tax_rates tr
    on tr.country_code = o.ship_country
    and o.created_at_et::date between tr.valid_from and coalesce(tr.valid_to, '9999-12-31')
left join shipment_summary ss on ss.order_id = o.order_id
left join discount_summary ds on ds.order_id = o.order_id
left join return_summary rs on rs.order_id = o.order_id
