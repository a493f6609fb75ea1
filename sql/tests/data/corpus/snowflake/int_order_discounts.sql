with orders as (
    select * from __ref('stg_shop__orders')
),
discount_codes as (
    select * from __ref('stg_shop__discount_codes')
),
campaigns as (
    select * from __ref('stg_marketing__campaigns')
)

select
    o.order_id,
    o.customer_id,
    d.value:code::string as discount_code,
    d.value:amount::number(12, 2) as discount_amount,
    d.value:type::string as discount_type,
    dc.campaign_id,
    c.campaign_name,
    c.channel as campaign_channel,
    d.index = 0 as is_primary_discount,
    sum(d.value:amount::number(12, 2)) over (partition by o.order_id) as order_discount_total
from orders o,
    lateral flatten(input => o.payload:discounts) d
left join discount_codes dc on upper(dc.code) = upper(d.value:code::string)
left join campaigns c on c.campaign_id = dc.campaign_id
