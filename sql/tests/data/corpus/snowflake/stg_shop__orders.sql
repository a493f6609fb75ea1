with source as (

    select * from __source('shop', 'orders')

),

renamed as (

    select
        id::number as order_id,
        customer_id::number as customer_id,
        nullif(trim(status), '')::varchar as order_status,
        lower(channel) as sales_channel,
        payload:shipping.method::string as shipping_method,
        payload:shipping.address.country::string as ship_country,
        payload:discounts[0].code::string as first_discount_code,
        try_to_number(payload:totals.subtotal::string, 12, 2) as subtotal,
        coalesce(payload:totals.tax::number(12, 2), 0) as tax_amount,
        coalesce(payload:totals.shipping::number(12, 2), 0) as shipping_amount,
        convert_timezone('UTC', 'America/New_York', created_at::timestamp_ntz) as created_at_et,
        to_timestamp_ntz(updated_at) as updated_at,
        iff(is_test = 'true', true, false) as is_test_order,
        _loaded_at
    from source
    where not coalesce(_deleted, false)

)

select * from renamed
qualify row_number() over (partition by order_id order by updated_at desc, _loaded_at desc) = 1
