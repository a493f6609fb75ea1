with searches as (
    select * from __ref('stg_ga4__events')
    where event_name = 'view_search_results'
),
clicks as (
    select * from __ref('stg_ga4__events')
    where event_name = 'select_item'
)

select
    lower(trim((select value.string_value from unnest(s.event_params) where key = 'search_term'))) as search_term,
    count(*) as searches,
    count(distinct s.user_pseudo_id) as searchers,
    countif(exists(
        select 1 from clicks c
        where c.session_key = s.session_key
          and c.event_ts between s.event_ts and timestamp_add(s.event_ts, interval 5 minute)
    )) as searches_with_click,
    safe_divide(countif(s.item_count = 0), count(*)) as zero_result_rate
from searches s
group by 1
having searches >= 10
order by searches desc
