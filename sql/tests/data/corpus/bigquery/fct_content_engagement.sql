with page_views as (
    select * from __ref('stg_ga4__events')
    where event_name in ('page_view', 'scroll', 'user_engagement')
),
articles as (
    select * from __ref('dim_articles')
),
authors as (
    select * from __ref('dim_authors')
),

article_events as (
    select
        pv.session_key,
        pv.user_pseudo_id,
        pv.event_name,
        pv.event_ts,
        pv.engagement_time_msec,
        a.article_id,
        a.published_at,
        a.primary_topic,
        a.author_id,
        a.word_count
    from page_views pv
    join articles a on a.canonical_path = pv.page_path
),

per_read as (
    select
        article_id,
        session_key,
        any_value(user_pseudo_id) as reader_id,
        min(event_ts) as first_view_at,
        countif(event_name = 'scroll') > 0 as scrolled_90,
        sum(engagement_time_msec) / 1000 as engaged_seconds,
        any_value(word_count) as word_count
    from article_events
    group by article_id, session_key
),

article_stats as (
    select
        article_id,
        count(*) as reads,
        count(distinct reader_id) as readers,
        avg(engaged_seconds) as avg_engaged_seconds,
        countif(scrolled_90) / count(*) as completion_rate,
        avg(least(1.0, engaged_seconds / nullif(word_count / 4.0, 0))) as read_depth,
        min(first_view_at) as first_read_at
    from per_read
    group by article_id
)

select
    a.article_id,
    a.title,
    a.primary_topic,
    au.author_name,
    a.published_at,
    s.reads,
    s.readers,
    s.avg_engaged_seconds,
    s.completion_rate,
    s.read_depth,
    timestamp_diff(s.first_read_at, a.published_at, minute) as minutes_to_first_read,
    percent_rank() over (partition by a.primary_topic order by s.readers) as topic_percentile,
    dense_rank() over (order by s.readers desc) as overall_rank,
    case
        when s.readers is null then 'unread'
        when percent_rank() over (partition by a.primary_topic order by s.readers) >= 0.9 then 'top_decile'
        else 'standard'
    end as performance_band
from articles a
left join article_stats s using (article_id)
left join authors au on au.author_id = a.author_id
