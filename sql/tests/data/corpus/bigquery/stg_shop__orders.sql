select
    cast(id as int64) as order_id,
    cast(customer_id as int64) as customer_id,
    timestamp(created_at) as order_ts,
    upper(currency) as currency,
    cast(total_price as numeric) as gross_amount,
    nullif(discount_code, '') as discount_code,
    array(
        select as struct
            json_value(item, '$.sku') as sku,
            cast(json_value(item, '$.quantity') as int64) as quantity,
            cast(json_value(item, '$.price') as numeric) as price
        from unnest(json_query_array(line_items_json)) as item
    ) as items,
    order_date
from __source('shop', 'orders')
where _fivetran_deleted is not true
