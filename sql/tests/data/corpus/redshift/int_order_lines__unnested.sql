with orders as (
    select * from __ref('stg_shop__orders')
),

order_lines as (
    select
        o.order_id,
        o.customer_id,
        line_index,
        line.sku::varchar as sku,
        line.quantity::int as quantity,
        line.unit_price::decimal(12, 2) as unit_price
    from orders as o, o.payload.lines as line at line_index
    where o.payload.status::varchar <> 'cancelled'
),

first_line_discounts as (
    select
        o.order_id,
        d.code::varchar as discount_code,
        d.amount::decimal(12, 2) as discount_amount
    from orders o
    left join o.payload.lines[0].discounts as d on true
),

order_attributes as (
    select
        o.order_id,
        attribute_name,
        attribute_value::varchar as attribute_value
    from orders as o, unpivot o.payload.attributes as attribute_value at attribute_name
)

select
    l.*,
    f.discount_code,
    f.discount_amount
    exclude (unit_price)
from order_lines as l
left join first_line_discounts as f on l.order_id = f.order_id;

select
    c.customer_id,
    tag,
    tag_position
from __ref('stg_crm__customers') as c, c.profile.tags[0].values as tag at tag_position
where exists (
    select 1 from c.profile.addresses as a where a.country::varchar = 'NZ'
);

select * exclude _loaded_at, _batch_id
from __ref('stg_shop__refunds');

select
    r.refund_id,
    r.order_id,
    r.amount
    exclude r.order_id
from __ref('stg_shop__refunds') as r
;

select
    o.order_id,
    case
        when o.channel in ('web', 'app') then 'digital'
        else 'store'
    end as channel_group,
    'orders placed through the legacy checkout '
    'before the 2021 migration' as note
from __ref('stg_shop__orders') as o
where o.note not like '%test%'
    '%order%'
