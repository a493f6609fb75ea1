with google as (
    select * from __ref('stg_google_ads__ad_stats')
),
meta as (
    select * from __ref('stg_meta_ads__ad_insights')
),
tiktok as (
    select * from __ref('stg_tiktok_ads__ad_report')
),
microsoft as (
    select * from __ref('stg_microsoft_ads__ad_performance')
),
campaign_lookup as (
    select * from __ref('dim_campaigns')
),
fx as (
    select * from __ref('int_fx_rates_daily')
),

google_normalised as (
    select
        date as stat_date,
        'google' as platform,
        cast(customer_id as string) as account_id,
        cast(campaign_id as string) as campaign_id,
        cast(ad_group_id as string) as ad_group_id,
        cast(ad_id as string) as ad_id,
        currency_code,
        cost_micros / 1000000 as spend,
        impressions,
        clicks,
        conversions,
        conversions_value as conversion_value
    from google
),

meta_normalised as (
    select
        date_start,
        'meta',
        account_id,
        campaign_id,
        adset_id,
        ad_id,
        account_currency,
        spend,
        impressions,
        inline_link_clicks,
        (select sum(safe_cast(a.value as float64)) from unnest(actions) a where a.action_type = 'purchase'),
        (select sum(safe_cast(a.value as float64)) from unnest(action_values) a where a.action_type = 'purchase')
    from meta
),

tiktok_normalised as (
    select
        stat_time_day,
        'tiktok',
        advertiser_id,
        campaign_id,
        adgroup_id,
        ad_id,
        currency,
        spend,
        impressions,
        clicks,
        complete_payment,
        total_complete_payment_rate * complete_payment
    from tiktok
),

microsoft_normalised as (
    select
        time_period,
        'microsoft',
        account_id,
        campaign_id,
        ad_group_id,
        ad_id,
        currency_code,
        spend,
        impressions,
        clicks,
        conversions,
        revenue
    from microsoft
),

unioned as (
    select * from google_normalised
    union all select * from meta_normalised
    union all select * from tiktok_normalised
    union all select * from microsoft_normalised
)

select
    u.stat_date,
    u.platform,
    u.account_id,
    u.campaign_id,
    c.campaign_name,
    c.objective,
    c.business_unit,
    u.ad_group_id,
    u.ad_id,
    u.currency_code,
    u.spend,
    safe_divide(u.spend, fx.rate_to_usd) as spend_usd,
    u.impressions,
    u.clicks,
    u.conversions,
    safe_divide(u.conversion_value, fx.rate_to_usd) as conversion_value_usd,
    safe_divide(u.clicks, u.impressions) as ctr,
    safe_divide(u.spend, u.conversions) as cost_per_conversion,
    sum(u.spend) over (partition by u.platform, u.campaign_id order by u.stat_date rows between 13 preceding and current row) as spend_14d,
    row_number() over (partition by u.platform, u.ad_id order by u.stat_date desc) = 1 as is_latest_day_for_ad
from unioned u
left join campaign_lookup c
    on c.platform = u.platform
    and c.campaign_id = u.campaign_id
left join fx
    on fx.quote_currency = u.currency_code
    and fx.date_day = u.stat_date
where u.stat_date >= '2021-01-01'
