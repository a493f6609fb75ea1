with events as (
    select * from __ref('stg_web__events')
),

ordered as (
    select
        anonymous_id,
        user_id,
        event_id,
        event_name,
        page_path,
        referrer_host,
        utm_source,
        utm_medium,
        utm_campaign,
        event_ts,
        lag(event_ts) over (partition by anonymous_id order by event_ts, event_id) as previous_event_ts
    from events
    where event_ts >= dateadd('day', -90, current_date())
),

flagged as (
    select
        *,
        iff(previous_event_ts is null or datediff('second', previous_event_ts, event_ts) > 30 * 60, 1, 0) as is_new_session
    from ordered
),

numbered as (
    select
        *,
        sum(is_new_session) over (partition by anonymous_id order by event_ts, event_id rows unbounded preceding) as session_number
    from flagged
),

sessions as (
    select
        md5(anonymous_id || '-' || session_number::varchar) as session_id,
        anonymous_id,
        max(user_id) as user_id,
        session_number,
        min(event_ts) as session_start,
        max(event_ts) as session_end,
        count(*) as event_count,
        count_if(event_name = 'page_view') as page_views,
        min_by(page_path, event_ts) as landing_page,
        max_by(page_path, event_ts) as exit_page,
        min_by(referrer_host, event_ts) as referrer_host,
        min_by(utm_source, event_ts) as utm_source,
        min_by(utm_medium, event_ts) as utm_medium,
        min_by(utm_campaign, event_ts) as utm_campaign,
        boolor_agg(event_name = 'checkout_completed') as converted
    from numbered
    group by anonymous_id, session_number
)

select
    *,
    datediff('second', session_start, session_end) as duration_seconds,
    case
        when utm_medium in ('cpc', 'ppc', 'paid_search') then 'Paid Search'
        when utm_medium ilike any ('%social%', 'paid_social') then 'Paid Social'
        when utm_medium = 'email' then 'Email'
        when referrer_host rlike '.*(google|bing|duckduckgo)\\..*' then 'Organic Search'
        when referrer_host is null then 'Direct'
        else 'Referral'
    end as channel_grouping,
    conditional_true_event(converted) over (partition by anonymous_id order by session_start) as conversion_index
from sessions
