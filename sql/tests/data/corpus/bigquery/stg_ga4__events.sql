with source as (
    select * from __source('ga4', 'events')
),

renamed as (
    select
        parse_date('%Y%m%d', event_date) as event_date,
        timestamp_micros(event_timestamp) as event_ts,
        event_name,
        user_pseudo_id,
        user_id,
        (select value.int_value from unnest(event_params) where key = 'ga_session_id') as ga_session_id,
        (select value.string_value from unnest(event_params) where key = 'page_location') as page_location,
        (select value.string_value from unnest(event_params) where key = 'page_referrer') as page_referrer,
        (select coalesce(value.int_value, safe_cast(value.string_value as int64))
            from unnest(event_params) where key = 'engagement_time_msec') as engagement_time_msec,
        traffic_source.source as first_touch_source,
        traffic_source.medium as first_touch_medium,
        device.category as device_category,
        device.operating_system,
        geo.country,
        geo.region,
        ecommerce.transaction_id,
        ecommerce.purchase_revenue_in_usd,
        array_length(items) as item_count,
        items
    from source
    where _table_suffix between format_date('%Y%m%d', date_sub(current_date(), interval 400 day))
        and format_date('%Y%m%d', current_date())
)

select
    *,
    farm_fingerprint(concat(user_pseudo_id, cast(ga_session_id as string))) as session_key,
    net.host(page_location) as page_host,
    regexp_extract(page_location, r'^https?://[^/]+(/[^?#]*)') as page_path
from renamed
