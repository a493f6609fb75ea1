with raw as (
    select * from __source('segment', 'tracks')
)

select
    r.message_id as event_id,
    r.anonymous_id,
    r.user_id,
    r.event as event_name,
    r.properties:page.path::string as page_path,
    parse_url(r.context:page.referrer::string):host::string as referrer_host,
    r.context:campaign.source::string as utm_source,
    r.context:campaign.medium::string as utm_medium,
    r.context:campaign.name::string as utm_campaign,
    r.context:userAgent::string as user_agent,
    r.timestamp::timestamp_ntz as event_ts,
    p.value:"name"::string as product_name,
    p.value:price::float as product_price,
    p.index as product_position
from raw r
left join lateral flatten(input => r.properties:products) p
where r.timestamp > '2020-01-01'
  and r.anonymous_id is not null
  and r.event not like 'debug_%'
