with source as (
    select * from __source('lake', 'orders')
)

select
    cast(order_id as bigint) as order_id,
    cast(customer_id as bigint) as customer_id,
    from_iso8601_timestamp(created_at) as created_at,
    from_iso8601_timestamp(created_at) at time zone 'Europe/Berlin' as created_at_berlin,
    try_cast(total as decimal(18, 2)) as total_amount,
    upper(currency) as currency,
    json_extract_scalar(attributes, '$.channel') as channel,
    cast(json_extract(attributes, '$.tags') as array(varchar)) as tags,
    cast(row(shipping_city, shipping_country) as row(city varchar, country varchar)) as shipping,
    coalesce(try(cast(discount_pct as double)), 0.0) as discount_pct,
    date_parse(order_date, '%Y-%m-%d') as order_date
from source
where created_at is not null
