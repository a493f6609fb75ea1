with views as (
    select * from __ref('stg_lake__page_views')
),

sequenced as (
    select
        session_id,
        page,
        viewed_at,
        row_number() over (partition by session_id order by viewed_at) as step,
        lead(page) over (partition by session_id order by viewed_at) as next_page
    from views
)

select
    page,
    next_page,
    count(*) as transitions,
    count(*) * 1.0 / sum(count(*)) over (partition by page) as transition_share,
    avg(step) as avg_step,
    array_agg(distinct session_id) filter (where step = 1) as sample_entry_sessions
from sequenced
where next_page is not null
group by page, next_page
order by transitions desc
limit 500
