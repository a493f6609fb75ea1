-- Flattens the first item and the parsed payload of each event into columns;
-- keeps the latest price per sku and last week's snapshot for the diff.
with events as (
    select * from __ref('stg_ga4__events')
),

items as (
    select
        event_id,
        event_ts,
        items[safe_offset(0)].* except (item_params),
        (select as struct e.device.category, e.device.language).*,
        safe.parse_json(payload).customer.tier as customer_tier,
        event_params[offset(0)].value.string_value as first_param,
        (page_location).lower() as page_location_lower,
        (utm_source).trim().lower() as utm_source_clean
    from events as e
),

latest_price as (
    select
        sku,
        any_value(price having max updated_at) as current_price,
        any_value(currency having min updated_at) as first_currency,
        array_agg(price ignore nulls having max updated_at order by price desc limit 1)[offset(0)] as top_price
    from __ref('stg_shop__price_changes')
    group by sku
),

snapshot as (
    select sku, price
    from `acme-prod.shop.prices` for system time as of timestamp_sub(current_timestamp(), interval 7 day)
)

select
    items.* replace (lower(event_name) as event_name),
    as_struct(items.event_id, latest_price.current_price).* except (event_id),
    latest_price.current_price - snapshot.price as price_change
from items
left join latest_price using (sku)
left join snapshot using (sku)
