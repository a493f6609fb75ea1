-- Builds one JSON payload per customer for the outbound sync, with the newest
-- orders first and the secret columns left out of the object.
with latest_orders (
    select
        o.customer_id,
        o.order_id,
        o.ordered_at,
        o.order_total?::number(12, 2) as order_total
    from raw_shop.orders o, raw_shop.order_flags f,
    where o.order_id = f.order_id
      and not f.is_test
    order by o.ordered_at desc
    fetch first 500
),

customers as (
    select {c.* exclude (password_hash, api_token)} as customer_obj, c.customer_id
    from raw_crm.customers c
),

typed as (
    select
        customer_id,
        cast(customer_obj as object(customer_id number not null, email varchar, region varchar)) as customer_rec,
        cast(customer_obj as object(customer_id number, email varchar) rename fields) as customer_min
    from customers
)

select
    t.customer_id,
    identifier('util_db.public.mask_email')(t.customer_rec:email::varchar) as masked_email,
    {*} as full_row,
    {* ilike 'order%'} as order_fields,
    array_agg(l.order_id) within group (order by l.ordered_at desc) as recent_orders
from typed t
left join latest_orders window on window.customer_id = t.customer_id
left join latest_orders l on l.customer_id = t.customer_id
group by all
order by t.customer_id
offset 0 fetch 1000
