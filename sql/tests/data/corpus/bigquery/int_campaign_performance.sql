with google_ads as (
    select * from __ref('stg_google_ads__campaign_stats')
),
meta_ads as (
    select * from __ref('stg_meta_ads__campaign_insights')
),
linkedin_ads as (
    select * from __ref('stg_linkedin_ads__campaign_analytics')
),
conversions as (
    select * from __ref('fct_marketing_conversions')
),

unioned as (
    select
        'google_ads' as platform,
        date as stat_date,
        cast(campaign_id as string) as campaign_id,
        campaign_name,
        cost_micros / 1e6 as spend,
        impressions,
        clicks
    from google_ads
    union all
    select
        'meta_ads',
        date_start,
        campaign_id,
        campaign_name,
        spend,
        impressions,
        inline_link_clicks
    from meta_ads
    union all
    select
        'linkedin_ads',
        day,
        cast(campaign_id as string),
        campaign_name,
        cost_in_usd,
        impressions,
        clicks
    from linkedin_ads
),

attributed as (
    select
        platform,
        campaign_id,
        conversion_date,
        count(*) as conversions,
        sum(revenue) as conversion_revenue
    from conversions
    group by platform, campaign_id, conversion_date
)

select
    u.platform,
    u.stat_date,
    u.campaign_id,
    u.campaign_name,
    u.spend,
    u.impressions,
    u.clicks,
    ifnull(a.conversions, 0) as conversions,
    ifnull(a.conversion_revenue, 0) as conversion_revenue,
    safe_divide(u.clicks, u.impressions) as ctr,
    safe_divide(u.spend, nullif(u.clicks, 0)) as cpc,
    safe_divide(u.spend * 1000, u.impressions) as cpm,
    safe_divide(a.conversion_revenue, u.spend) as roas,
    sum(u.spend) over (
        partition by u.platform, u.campaign_id
        order by unix_date(u.stat_date)
        range between 6 preceding and current row
    ) as spend_7d
from unioned u
left join attributed a
    on a.platform = u.platform
    and a.campaign_id = u.campaign_id
    and a.conversion_date = u.stat_date
